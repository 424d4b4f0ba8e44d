#include "target/edt3d.h"

#include <sys/mman.h>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <bit>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

#include "core/constants.h"
#include "core/error.h"
#include "core/log.h"
#include "core/table_files.h"

namespace ruvak {

namespace {

// Grids come from aligned_alloc and go back with free once the last table sharing them
// goes.
struct FreeGrid {
  void operator()(double* grid) const { std::free(grid); }
};

// A grid is read at scattered points along every path, a few of them per 4 KB page of
// its 11 MB: in 2 MB pages (where the system grants them) the address translations of a
// path stay cached.
constexpr size_t kHugePageBytes = size_t{2} << 20;

// `cleared`: filled with zeros; a grid about to be read whole needs no clearing first.
std::shared_ptr<double> NewGrid(long count, bool cleared) {
  errno = 0;
  const size_t bytes = static_cast<size_t>(count) * sizeof(double);
  const size_t rounded = (bytes + kHugePageBytes - 1) / kHugePageBytes * kHugePageBytes;
  double* grid = static_cast<double*>(std::aligned_alloc(kHugePageBytes, rounded));
  if (grid != nullptr) {
    ::madvise(grid, rounded, MADV_HUGEPAGE);  // a hint; without it the grid works the same
    if (cleared) std::memset(grid, 0, bytes);
  }
  if (grid == nullptr) {
    FailRaw(kStatusNoMemory,
            std::string("# No memory: ") + std::strerror(errno ? errno : ENOMEM) + "\n");
  }
  return std::shared_ptr<double>(grid, FreeGrid());
}

// The binary form carries the host's byte order in its suffix; the writer always writes
// ".lit" (every host the program runs on is little-endian).
const char* HostBinarySuffix() {
  return std::endian::native == std::endian::big ? ".big" : ".lit";
}

// A header from a damaged or foreign file must not drive the allocation.
bool SaneAxis(double length, int points) {
  return std::isfinite(length) && length > 0.0 && points >= 2 && points <= 100000;
}

[[noreturn]] void FailDamaged(const std::string& path, const std::string& what) {
  Fail(kStatusCannotRead, "EDT::ReadTable3D", "Damaged density table (" + what + "): " + path);
}

// The 301-byte header of the binary form. The formatted text must end before byte 300;
// a path too long for it is shortened at its front, since readers take only the numbers.
std::string BinaryHeader(const std::string& path, double lx, int nx, double ly, int ny, double lz,
                         int nz) {
  const char* format = " EDT File ( %s ) \n  LADO (A)   N_POINTS\n %f %d\n %f %d\n %f %d ";
  const int without_path = std::snprintf(nullptr, 0, format, "", lx, nx, ly, ny, lz, nz);
  const long room = kDensityHeaderBytes - 2 - without_path;  // keep the NUL and the '\n'
  std::string shown = path;
  if (static_cast<long>(shown.size()) > room) {
    shown = "..." + shown.substr(shown.size() - static_cast<size_t>(std::max(room - 3, 0L)));
  }
  std::string header(kDensityHeaderBytes, ' ');
  std::snprintf(header.data(), kDensityHeaderBytes - 1, format, shown.c_str(), lx, nx, ly, ny, lz,
                nz);
  header[kDensityHeaderBytes - 1] = '\n';
  return header;
}

// One axis of DensityAt: the lower grid index of the interpolation cell and the fraction
// of the way to the next point. The point is folded into one period first. Near the upper
// edge the cell is the last one, extended (fraction up to 2), not wrapped to point 0.
struct AxisCell {
  int lower;
  double fraction;
};

// floor() without the library call, for the magnitudes positions have.
inline double FastFloor(double v) {
  if (!(std::fabs(v) < 1e15)) return std::floor(v);
  const double t = static_cast<double>(static_cast<long long>(v));
  return t > v ? t - 1.0 : t;
}

inline AxisCell LocateOnAxis(double x, const EDT::Axis& axis) {
  // Fold into [0, L]; a negative exact multiple of L folds onto L. Positions are absolute
  // (up to microns deep), where one multiplication beats fmod's bit-by-bit reduction.
  const double unfolded = x + axis.half;
  double e = unfolded - FastFloor(unfolded * axis.inverse) * axis.length;
  if (unfolded < 0.0 && e == 0.0) e = axis.length;
  e = std::clamp(e, 0.0, axis.length);
  const double g = (e - axis.half) * axis.scale;  // grid coordinate, 0 at basis atom 0
  const double t = g + axis.halfPoints;
  int lower = 0;
  if (t >= axis.points - 2) {
    lower = axis.points - 2;
  } else if (t >= 0.0) {
    lower = static_cast<int>(t);
  }
  return {lower, g - (lower - axis.halfPoints)};
}

// Where each of a batch of points lies in the grid: the lower grid index of its cell on
// each axis and the fractions of the way to the next points (lane 3 unused).
struct BatchCell {
  int lower[4];
  double fraction[4];
};

void LocateBatch(const EDT::Axis* axes, const Vector* points, int count, BatchCell* cells) {
  for (int n = 0; n < count; ++n) {
    const double coordinate[3] = {points[n].x, points[n].y, points[n].z};
    for (int a = 0; a < 3; ++a) {
      const AxisCell c = LocateOnAxis(coordinate[a], axes[a]);
      cells[n].lower[a] = c.lower;
      cells[n].fraction[a] = c.fraction;
    }
  }
}

#if defined(__x86_64__) && defined(__GNUC__)

bool HaveVectorLocate() {
  static const bool have = __builtin_cpu_supports("avx2");
  return have;
}

// LocateOnAxis on the three axes at once, the lanes x, y, z of one AVX register: the same
// IEEE operations lane by lane (floor, products and sums rounded one by one: the target
// enables AVX2 only, which has no fused multiply-add), so the cells and fractions are the
// scalar ones bit for bit. A comparison with a NaN fails in both, which sends a coordinate
// that is not a number to cell 0.
__attribute__((target("avx2"))) void LocateBatchVector(const EDT::Axis* axes, const Vector* points,
                                                       int count, BatchCell* cells) {
  const EDT::Axis &ax = axes[0], &ay = axes[1], &az = axes[2];
  const __m256d length = _mm256_set_pd(0.0, az.length, ay.length, ax.length);
  const __m256d half = _mm256_set_pd(0.0, az.half, ay.half, ax.half);
  const __m256d inverse = _mm256_set_pd(0.0, az.inverse, ay.inverse, ax.inverse);
  const __m256d scale = _mm256_set_pd(0.0, az.scale, ay.scale, ax.scale);
  const __m256d halfPoints = _mm256_set_pd(0.0, az.halfPoints, ay.halfPoints, ax.halfPoints);
  const __m256d lastCell = _mm256_set_pd(0.0, az.points - 2, ay.points - 2, ax.points - 2);
  const __m128i halfPointsInt =
      _mm_set_epi32(0, axes[2].halfPoints, axes[1].halfPoints, axes[0].halfPoints);
  const __m256d zero = _mm256_setzero_pd();
  for (int n = 0; n < count; ++n) {
    const __m256d x = _mm256_set_pd(0.0, points[n].z, points[n].y, points[n].x);
    const __m256d unfolded = _mm256_add_pd(x, half);
    const __m256d periods = _mm256_floor_pd(_mm256_mul_pd(unfolded, inverse));
    __m256d e = _mm256_sub_pd(unfolded, _mm256_mul_pd(periods, length));
    const __m256d onLength = _mm256_and_pd(_mm256_cmp_pd(unfolded, zero, _CMP_LT_OQ),
                                           _mm256_cmp_pd(e, zero, _CMP_EQ_OQ));
    e = _mm256_blendv_pd(e, length, onLength);
    e = _mm256_blendv_pd(e, zero, _mm256_cmp_pd(e, zero, _CMP_LT_OQ));      // clamp below
    e = _mm256_blendv_pd(e, length, _mm256_cmp_pd(length, e, _CMP_LT_OQ));  // and above
    const __m256d g = _mm256_mul_pd(_mm256_sub_pd(e, half), scale);
    const __m256d t = _mm256_add_pd(g, halfPoints);
    __m256d cell = _mm256_blendv_pd(zero, t, _mm256_cmp_pd(t, zero, _CMP_GE_OQ));
    cell = _mm256_blendv_pd(cell, lastCell, _mm256_cmp_pd(t, lastCell, _CMP_GE_OQ));
    const __m128i lower = _mm256_cvttpd_epi32(cell);
    const __m256d fraction =
        _mm256_sub_pd(g, _mm256_cvtepi32_pd(_mm_sub_epi32(lower, halfPointsInt)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(cells[n].lower), lower);
    _mm256_storeu_pd(cells[n].fraction, fraction);
  }
}

#else

bool HaveVectorLocate() {
  return false;
}
void LocateBatchVector(const EDT::Axis* axes, const Vector* points, int count, BatchCell* cells) {
  LocateBatch(axes, points, count, cells);
}

#endif

}  // namespace

EDT::Axis EDT::MakeAxis(double length, int points) {
  return {length, 0.5 * length, 1.0 / length, points / length, points, points / 2};
}

void EDT::Allocate(double lx, double ly, double lz, int nx, int ny, int nz, bool cleared) {
  RUVAK_ASSERT(nx >= 2 && ny >= 2 && nz >= 2);
  lx_ = lx;
  ly_ = ly;
  lz_ = lz;
  nx_ = nx;
  ny_ = ny;
  nz_ = nz;
  strideX_ = ny * nz;
  strideY_ = nz;
  axes_[0] = MakeAxis(lx, nx);
  axes_[1] = MakeAxis(ly, ny);
  axes_[2] = MakeAxis(lz, nz);
  const long count = static_cast<long>(nx) * ny * nz;
  bytes_ = count * static_cast<long>(sizeof(double));
  grid_ = NewGrid(count, cleared);
  lookup_ = FoldedGrid();
  emptyPoints_ = true;
}

void EDT::NoteEmptyPoints() {
  const double* grid = grid_.get();
  const long count = bytes_ / static_cast<long>(sizeof(double));
  emptyPoints_ = std::any_of(grid, grid + count, [](double v) { return !(v > kDensityFloor); });
  lookup_ = FoldGrid(grid, nx_, ny_, nz_);
}

void EDT::KeepLookupsOnly() {
  LookupGrid();
  grid_.reset();
}

const FoldedGrid& EDT::LookupGrid() const {
  if (!lookup_.Built()) {
    RUVAK_ASSERT(grid_.get() != nullptr);
    lookup_ = FoldGrid(grid_.get(), nx_, ny_, nz_);
  }
  return lookup_;
}

int EDT::ReadTable3D(const std::string& folder, const std::string& name, bool convert) {
  const std::string path = folder + name;
  if (ReadBinary(path + HostBinarySuffix()) == CacheRead::kRead) return 0;
  if (ReadText(path)) {
    if (convert) SaveBinTable3D(path);
    return 0;
  }
  LogErrorf("# Error: EDT::ReadTable3D, File not found: %s\n", path.c_str());
  return 1;
}

CacheRead EDT::ReadBinary(const std::string& path) {
  if (FileSize(path) < 0) return CacheRead::kMissing;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return CacheRead::kMissing;
  // The header reads like the text form: two title lines, then L and N of each axis, and
  // the rest of that line up to the '\n' that closes the 301 bytes.
  int c = 0;
  for (int line = 0; line < 2; ++line) {
    while ((c = std::fgetc(file)) != EOF && c != '\n') {
    }
  }
  double lx = 0.0, ly = 0.0, lz = 0.0;
  int nx = 0, ny = 0, nz = 0;
  const int fields = std::fscanf(file, "%lf %d %lf %d %lf %d", &lx, &nx, &ly, &ny, &lz, &nz);
  while ((c = std::fgetc(file)) != EOF && c != '\n') {
  }
  // A cache file cut short or overlong (an interrupted copy, a foreign file) is built again
  // rather than read into a table with garbage in it.
  const long header = std::ftell(file);
  const bool sane = fields == 6 && SaneAxis(lx, nx) && SaneAxis(ly, ny) && SaneAxis(lz, nz);
  const long expected =
      sane ? static_cast<long>(nx) * ny * nz * static_cast<long>(sizeof(double)) : 0;
  if (!sane || header < 0 || FileSize(path) != header + expected) {
    std::fclose(file);
    // A checksum that does not match is the first thing said of a damaged file.
    const CacheRead intact = CheckCacheFile(path);
    if (intact != CacheRead::kRead) return intact;
    LogErrorf("# Damaged table file %s (%s), not used\n", path.c_str(),
              sane ? "wrong size" : "unreadable header");
    return CacheRead::kDamaged;
  }
  // The file is read once: its checksum is taken from the header and the grid in memory.
  std::string head(static_cast<size_t>(header), '\0');
  const bool head_read = std::fseek(file, 0, SEEK_SET) == 0 &&
                         std::fread(head.data(), 1, head.size(), file) == head.size();
  Allocate(lx, ly, lz, nx, ny, nz, /*cleared=*/false);
  const size_t count = static_cast<size_t>(bytes_ / sizeof(double));
  const long read =
      head_read
          ? static_cast<long>(std::fread(grid_.get(), sizeof(double), count, file) * sizeof(double))
          : 0;
  std::fclose(file);
  if (read == bytes_ && CheckCacheBytes(path, head.data(), head.size(), grid_.get(),
                                        static_cast<size_t>(bytes_)) != CacheRead::kRead) {
    grid_.reset();
    return CacheRead::kDamaged;
  }
  LogErrorf("# 3D binary density table read\n#\t(%s) %ld/%ld\n", path.c_str(), read, bytes_);
  if (read != bytes_) FailDamaged(path, "read error");
  if (!AllFinite(grid_.get(), count)) {
    ReportDamagedTable(path, "values that are not finite");
    grid_.reset();
    return CacheRead::kDamaged;
  }
  NoteEmptyPoints();
  return CacheRead::kRead;
}

bool EDT::ReadText(const std::string& path) {
  if (CheckCacheFile(path) == CacheRead::kDamaged) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream whole;
  whole << in.rdbuf();
  const std::string text = whole.str();
  const char* p = text.c_str();
  for (int line = 0; line < 2; ++line) {
    while (*p != '\0' && *p != '\n') ++p;
    if (*p == '\n') ++p;
  }
  double length[3] = {};
  int points[3] = {};
  for (int axis = 0; axis < 3; ++axis) {
    char* end = nullptr;
    length[axis] = std::strtod(p, &end);
    const bool have_length = end != p;
    p = end;
    points[axis] = static_cast<int>(std::strtol(p, &end, 10));
    if (!have_length || end == p || !SaneAxis(length[axis], points[axis])) {
      FailDamaged(path, "header");
    }
    p = end;
  }
  while (*p != '\0' && *p != '\n') ++p;
  Allocate(length[0], length[1], length[2], points[0], points[1], points[2]);
  // Values are whitespace-separated words; a word that is not a number counts as 0.
  const long count = bytes_ / static_cast<long>(sizeof(double));
  const char* const stop = text.c_str() + text.size();
  long stored = 0;
  while (stored < count) {
    while (p < stop && std::isspace(static_cast<unsigned char>(*p))) ++p;
    if (p == stop) break;
    const char* word_end = p;
    while (word_end < stop && !std::isspace(static_cast<unsigned char>(*word_end))) ++word_end;
    grid_.get()[stored++] = std::strtod(p, nullptr);
    p = word_end;
  }
  if (stored != count) {
    FailDamaged(path, std::to_string(stored) + " of " + std::to_string(count) + " values");
  }
  if (!AllFinite(grid_.get(), static_cast<size_t>(count)))
    FailDamaged(path, "values that are not finite");
  LogErrorf("# 3D ASCII density table read\n\t(%s)\n", path.c_str());
  NoteEmptyPoints();
  return true;
}

void EDT::SaveBinTable3D(const std::string& path) const {
  const std::string file_path = path + ".lit";
  const std::string header = BinaryHeader(file_path, lx_, nx_, ly_, ny_, lz_, nz_);
  RUVAK_ASSERT(grid_.get() != nullptr);
  const bool written = WriteCacheFile(file_path, [&](std::FILE* file) {
    LogErr() << "# Binary 3D density table";
    const size_t count = static_cast<size_t>(bytes_ / sizeof(double));
    return std::fwrite(header.data(), 1, header.size(), file) == header.size() &&
           std::fwrite(grid_.get(), sizeof(double), count, file) == count;
  });
  if (!written) Fail(kStatusCannotWrite, "EDT::SaveBinTable3D", "File not found: " + path);
  LogErrorf(" written (%s)\n", file_path.c_str());
}

void EDT::SaveASCIITable3D(const std::string& path) const {
  RUVAK_ASSERT(grid_.get() != nullptr);
  const bool written = WriteCacheFile(path, [&](std::FILE* file) {
    std::fprintf(file, " EDT File (%s) for ?\n  LADO (A)   N_POINTS\n", path.c_str());
    std::fprintf(file, "%.17g %d\n%.17g %d\n%.17g %d\n", lx_, nx_, ly_, ny_, lz_, nz_);
    const long count = bytes_ / static_cast<long>(sizeof(double));
    for (long n = 0; n < count; ++n) {
      if (std::fprintf(file, "%.17g\n", grid_.get()[n]) < 0) return false;
    }
    return true;
  });
  if (!written) Fail(kStatusCannotWrite, "EDT::SaveASCIITable3D", "File not found: " + path);
}

double EDT::DensityAt(double x, double y, double z) const {
  const FoldedGrid& lookup = LookupGrid();
  const AxisCell cx = LocateOnAxis(x, axes_[0]);
  const AxisCell cy = LocateOnAxis(y, axes_[1]);
  const AxisCell cz = LocateOnAxis(z, axes_[2]);
  return Interpolate(lookup.Corner(cx.lower, cy.lower, cz.lower), cx.fraction, cy.fraction,
                     cz.fraction);
}

void EDT::DensitiesAt(const Vector* points, int count, double* densities) const {
  DensitiesAtWith(points, count, densities, HaveVectorLocate());
}

bool EDT::HaveVectorDensities() {
  return HaveVectorLocate();
}

void EDT::DensitiesAtWith(const Vector* points, int count, double* densities, bool vector) const {
  Cell cells[kMaxBatchPoints];
  LocateCells(points, count, cells, vector);
  DensitiesIn(cells, count, densities);
}

void EDT::RequestCells(const Vector* points, int count, Cell* cells) const {
  LocateCells(points, count, cells, HaveVectorLocate());
}

void EDT::LocateCells(const Vector* points, int count, Cell* cells, bool vector) const {
  RUVAK_ASSERT(count <= kMaxBatchPoints);
  const FoldedGrid& lookup = LookupGrid();
  BatchCell located[kMaxBatchPoints];
  if (vector && HaveVectorLocate()) {
    LocateBatchVector(axes_, points, count, located);
  } else {
    LocateBatch(axes_, points, count, located);
  }
  for (int n = 0; n < count; ++n) {
    const BatchCell& c = located[n];
    const float* base = lookup.Corner(c.lower[0], c.lower[1], c.lower[2]);
    cells[n] = {base, c.fraction[0], c.fraction[1], c.fraction[2]};
    const int sx = lookup.strideX, sy = lookup.strideY;
    for (const float* line : {base, base + sy, base + sx, base + sx + sy}) {
      __builtin_prefetch(line);
      __builtin_prefetch(line + 1);
    }
  }
}

void EDT::DensitiesIn(const Cell* cells, int count, double* densities) const {
  for (int n = 0; n < count; ++n)
    densities[n] = Interpolate(cells[n].base, cells[n].fx, cells[n].fy, cells[n].fz);
}

double EDT::Interpolate(const float* base, double fx, double fy, double fz) const {
  // Corners in the order [x][y][z] with 0 the lower and 1 the upper point on each axis.
  const int sx = lookup_.strideX, sy = lookup_.strideY;
  double corner[8] = {base[0],  base[1],      base[sy],      base[sy + 1],
                      base[sx], base[sx + 1], base[sx + sy], base[sx + sy + 1]};
  // A grid point without density (far from every atom, or never filled) would pull the
  // interpolation towards zero, where the one-electron radius diverges; the densest corner
  // of the cell stands in for it. A crystal's grid usually has none.
  if (emptyPoints_) {
    double densest = corner[0];
    for (double value : corner) densest = std::max(densest, value);
    for (double& value : corner) {
      if (value <= kDensityFloor) value = densest;
    }
  }
  const double c00 = corner[0] + (corner[4] - corner[0]) * fx;
  const double c01 = corner[1] + (corner[5] - corner[1]) * fx;
  const double c10 = corner[2] + (corner[6] - corner[2]) * fx;
  const double c11 = corner[3] + (corner[7] - corner[3]) * fx;
  const double c0 = c00 + (c10 - c00) * fy;
  const double c1 = c01 + (c11 - c01) * fy;
  const double density = c0 + (c1 - c0) * fz;
  return density <= 0.0 ? kDensityFloor : density;
}

}  // namespace ruvak
