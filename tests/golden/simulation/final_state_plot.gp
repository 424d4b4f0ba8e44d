set style data lines; set log y
set xlabel "Depth (nm)"
set ylabel "Conc. (at/cm^3)"
set title "Trajectories = 999, Real ION = 7.875, Virtual ION = 11"
set grid
plot "OUT/.Histo1D._01" t "This work","OUT/.Histo1D._02" t "This work"
set term post portrait enh color solid "Helvetica" 8
set size 0.7,0.35; set format y "10^{%T}"
set size 0.7,0.35; set format y "10^{%T}"
set output "OUT/Histo1D..ps"
unset timestamp; set title; replot
set term pop; unset timestamp; set title
reset
