# Kestro GCode Gen1.0
$H
%[Bounds] X:2.389 Y:4.553 W:6.123 H:0.242
%[TotalLayerNumber] 1
%[LayerStart:0]
%[LayerBounds:0] X:2.389 Y:4.553 W:6.123 H:0.242
%[LayerType:0] VectorFillHorizontal
%[LayerParam:0] P:50 S:1200 B:High
%[LayerColor:0] #000000
G1F1200
G0F1200
G0X2.39Y4.65
G0X2.39
G1X4.43
G0X6.47
G1X8.51
G0X8.51Y4.75
G0X8.51
G1X6.47
G0X4.43
G1X2.39
%[LayerEnd:0]
