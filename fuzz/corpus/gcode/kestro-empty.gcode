# Kestro GCode Gen1.0
$H
%[Bounds] X:0.000 Y:0.000 W:0.000 H:0.000
%[TotalLayerNumber] 0
