# Kestro GCode Gen1.0
$H
%[Bounds] X:0.000 Y:0.000 W:7.000 H:2.000
%[TotalLayerNumber] 2
%[LayerStart:0]
%[LayerBounds:0] X:0.000 Y:0.000 W:2.000 H:2.000
%[LayerType:0] VectorStroke
%[LayerParam:0] P:50 S:1200 B:High
%[LayerColor:0] #ff0000
G0X0.00Y0.00 F5500
G1X2.00Y0.00 F1200 S500
G1X2.00Y2.00
G1X0.00Y2.00
G1X0.00Y0.00
%[LayerEnd:0]
%[LayerStart:1]
%[LayerBounds:1] X:5.000 Y:0.000 W:2.000 H:1.000
%[LayerType:1] VectorStroke
%[LayerParam:1] P:50 S:1200 B:High
%[LayerColor:1] #ff0000
G0X5.00Y0.00 F5500
G1X7.00Y0.00 F1200 S500
G1X7.00Y1.00
G1X5.00Y1.00
G1X5.00Y0.00
%[LayerEnd:1]
