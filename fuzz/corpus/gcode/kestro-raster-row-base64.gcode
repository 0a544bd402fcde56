# Kestro GCode Gen1.0
$H
%[Bounds] X:10.000 Y:20.500 W:1.000 H:0.300
%[TotalLayerNumber] 1
%[LayerStart:0]
%[LayerBounds:0] X:10.000 Y:20.500 W:1.000 H:0.300
%[LayerType:0] Raster
%[LayerParam:0] P:50 S:6000 B:High
%[LayerColor:0] #a0a0a4
G0X10.00Y20.50 F5500
G1F6000
S127
G0X10.0000Y20.5000
G7B10D{8MA}X11.0000
G0X11.0000Y20.7000
G7B10D{w8A}X10.0000
%[LayerEnd:0]
