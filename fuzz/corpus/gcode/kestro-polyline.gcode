# Kestro GCode Gen1.0
$H
%[Bounds] X:0.000 Y:0.000 W:10.000 H:5.000
%[TotalLayerNumber] 1
%[LayerStart:0]
%[LayerBounds:0] X:0.000 Y:0.000 W:10.000 H:5.000
%[LayerType:0] VectorStroke
%[LayerParam:0] P:50 S:1200 B:High
%[LayerColor:0] #000000
G0X0.00Y0.00 F5500
G1X10.00Y0.00 F1200 S500
G1X10.00Y5.00
%[LayerEnd:0]
