set title "Split. zones = 4"
set xlabel "Times"
set ylabel "Depth (nm)"
set nolog y
set style data lines
plot "OUT/RE_Depths.01" notitle,"OUT/RE_Depths.01" u 1:3 notitle,"OUT/RE_Depths.01" u 1:4 notitle
set title "Split. zones = 4"
set xlabel "Times"
set ylabel "Depth (nm)"
set nolog y
set style data lines
plot "OUT/RE_Depths.01" notitle,"OUT/RE_Depths.01" u 1:3 notitle,"OUT/RE_Depths.01" u 1:4 notitle
