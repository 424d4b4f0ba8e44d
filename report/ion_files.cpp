// The files of the final ion positions: the coordinate list and the 3-D concentration
// histogram.

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>

#include "core/error.h"
#include "core/memory_pages.h"
#include "core/result_file.h"
#include "report/result_files.h"
#include "report/text_format.h"

namespace ruvak {

void SaveIonCoordinates(const std::string& outputDir, const IonList& ions, int atom, double dose) {
  std::string path = FormatText("%s/Ion.%02d.coordinates.dat", outputDir.c_str(), atom);
  std::string text = "# Format\n";
  text += "#    X (A)      Y (A)      Z (A) Stat. Weigth Dist. travel. (A)\n";
  double realIons = 0.0;
  for (const IonRecord& ion : ions.Ions) {
    text += FormatText("%10.2lf %10.2lf %10.2lf %12.6lf %10.2lf\n", ion.X, ion.Y, ion.Z, ion.Weight,
                       ion.PathLength);
    realIons += ion.Weight;
  }
  text += "# Dose (at/cm^2) Real_Ions Virtual_Ions\n";
  text += FormatText("# %14g %9.0lf %12d\n", dose, realIons, ions.Ions.NumberOfElements());
  SaveResultFile(path, text, "SaveIonCoordinates", /*skippable=*/true);
}

namespace {

// The box the ions span. Depth starts at the surface; the lateral ranges always include
// the entry axis (0).
struct Box {
  double xmax = 0.0, ymin = 0.0, ymax = 0.0, zmin = 0.0, zmax = 0.0;
};

Box BoxOf(const IonList& ions) {
  Box box;
  for (const IonRecord& ion : ions.Ions) {
    box.xmax = std::max(box.xmax, ion.X);
    box.ymin = std::min(box.ymin, ion.Y);
    box.ymax = std::max(box.ymax, ion.Y);
    box.zmin = std::min(box.zmin, ion.Z);
    box.zmax = std::max(box.zmax, ion.Z);
  }
  return box;
}

// Cell of offset `d` from the lower bound along an axis of cell width `width`. A record
// at the upper bound belongs to the last cell; an axis without extent has one cell.
int CellIndex(double d, double width) {
  if (width <= 0.0) return 0;
  double i = std::trunc(d / width);
  if (i <= 0.0) return 0;
  return i >= kGrid3D - 1 ? kGrid3D - 1 : static_cast<int>(i);
}

size_t CellOffset(int i, int j, int k) {
  return (static_cast<size_t>(i) * kGrid3D + j) * kGrid3D + k;
}

template <class T>
void PutLittleEndian(std::string& out, T value) {
  char bytes[sizeof(T)];
  std::memcpy(bytes, &value, sizeof(T));
  if constexpr (std::endian::native == std::endian::big) std::reverse(bytes, bytes + sizeof(T));
  out.append(bytes, sizeof(T));
}

void WriteText3D(const std::string& path, const IonList& ions, const Box& box, double dx, double dy,
                 double dz, double total, double outside, double volume, double scale) {
  std::string text = FormatText("# Real Ions    = %.1lf\n", total);
  text += FormatText("# Virtual Ions = %d\n", ions.Ions.NumberOfElements());
  text += FormatText("# Real Ions outside = %4.2lf %%\n", 100.0 * outside / total);
  text += FormatText("# Volume cell  = %lg cm^3\n", volume * kCubicAngstromToCm3);
  text += "# Format:\n";
  text += "#   X (nm)     Y (nm)     Z (nm) Conc(at/cm^3)\n";
  for (int i = 0; i < kGrid3D; ++i) {
    for (int j = 0; j < kGrid3D; ++j) {
      for (int k = 0; k < kGrid3D; ++k) {
        text += FormatText("%10.2lf %10.2lf %10.2lf %13.4lg\n", i * dx * kAngstromToNm,
                           (j * dy + box.ymin) * kAngstromToNm, (k * dz + box.zmin) * kAngstromToNm,
                           scale * ions.Grid[CellOffset(i, j, k)]);
      }
      text += "\n";
    }
    text += "\n";
  }
  SaveResultFile(path, text, "SaveHisto3D", /*skippable=*/true);
}

void WriteBinary3D(const std::string& path, const IonList& ions, const Box& box) {
  std::string head;
  for (int n = 0; n < 3; ++n) PutLittleEndian<int32_t>(head, kGrid3D);
  for (double bound : {0.0, box.xmax, box.ymin, box.ymax, box.zmin, box.zmax}) {
    PutLittleEndian(head, bound);
  }
  // On a little-endian machine the cells are written as they sit in memory: a copy of the
  // 1 MB grid would cost fresh memory, a page fault every 4 KB, on every run.
  std::string converted;
  std::string_view cells;
  if constexpr (std::endian::native == std::endian::little) {
    cells = {reinterpret_cast<const char*>(ions.Grid.data()), ions.Grid.size() * sizeof(double)};
  } else {
    for (double concentration : ions.Grid) PutLittleEndian(converted, concentration);
    cells = converted;
  }
  const std::string_view parts[] = {head, cells};
  SaveResultFile(path, parts, "SaveHisto3D", /*skippable=*/true);
}

}  // namespace

void SaveHisto3D(const std::string& outputDir, IonList& ions, int atom, double dose, double area,
                 bool ascii) {
  const size_t cells = static_cast<size_t>(kGrid3D) * kGrid3D * kGrid3D;
  if (ions.Grid.capacity() < cells) {
    ions.Grid.reserve(cells);
    PrefaultPages(ions.Grid.data(), cells * sizeof(double));  // a megabyte, written whole
  }
  ions.Grid.assign(cells, 0.0);
  // The records are already in the frame of the coordinate file; they are binned as they
  // are stored.
  Box box = BoxOf(ions);
  double dx = box.xmax / kGrid3D;
  double dy = (box.ymax - box.ymin) / kGrid3D;
  double dz = (box.zmax - box.zmin) / kGrid3D;

  double total = 0.0, outside = 0.0;
  for (const IonRecord& ion : ions.Ions) {
    total += ion.Weight;
    if (ion.X < 0.0) {
      outside += ion.Weight;
      continue;
    }
    ions.Grid[CellOffset(CellIndex(ion.X, dx), CellIndex(ion.Y - box.ymin, dy),
                         CellIndex(ion.Z - box.zmin, dz))] += ion.Weight;
  }
  if (total <= 0.0) FailRaw(kStatusNoRealIons, "RealIons <=0\n");

  // An axis without extent (all ions in one plane) is given cells 1 A thick, so the
  // concentrations stay finite: per A of thickness.
  auto thickness = [](double width) { return width > 0.0 ? width : kFlatCellThickness; };
  double volume = thickness(dx) * thickness(dy) * thickness(dz);
  double scale = dose / total * area / volume * kAreaPerVolumeToPerCm;

  if (ascii) {
    WriteText3D(FormatText("%s/Ion.%02d.histo3D.dat", outputDir.c_str(), atom), ions, box, dx, dy,
                dz, total, outside, volume, scale);
  }
  for (double& cell : ions.Grid) cell *= scale;
  WriteBinary3D(FormatText("%s/Ion.%02d.histo3D.bin", outputDir.c_str(), atom), ions, box);
}

}  // namespace ruvak
