[YAXIS]
YAxis1=Speed$Speed/60//Speed in rps
YAxis2=Oeltemperatur
YAxis3=Gear$Brake
[XAXIS]
Name=t{0,10}
Fourier=0
Histogram=0
Synchronized=1
