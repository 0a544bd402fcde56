# Kestro GCode Gen1.0
$H
%[Bounds] X:2.000 Y:4.900 W:6.000 H:0.250
%[TotalLayerNumber] 1
%[LayerStart:0]
%[LayerBounds:0] X:2.000 Y:4.900 W:6.000 H:0.250
%[LayerType:0] VectorFillHorizontal
%[LayerParam:0] P:50 S:1200 B:High
%[LayerColor:0] #000000
G1F1200
G0F1200
G0X2.00Y5.00
G0X2.00
G1X4.00
G0X6.00
G1X8.00
G0X8.00Y5.10
G0X8.00
G1X6.00
G0X4.00
G1X2.00
%[LayerEnd:0]
