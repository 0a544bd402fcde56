#pragma once

// Where a paste puts its copies: centred in the canvas view, or exactly over the originals.
enum PastePosition { ViewCenter = 100, InPlace = 101 };
