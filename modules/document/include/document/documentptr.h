#pragma once

#include <QSharedPointer>

// Every symbol and placement node is held through these pointers from the moment it is made.
// An object is deleted when its last holder (the document, the placement tree, an undo command,
// a clipboard copy, a change event, a generation snapshot) lets go, so a holder can never be
// left with a dangling pointer. Raw pointers handed out by the document are for reading during
// the call only.
class Symbol;
class GraphicNode;
class GraphicData;
class GraphicGroup;

using SymbolPtr = QSharedPointer<Symbol>;
using GraphicNodePtr = QSharedPointer<GraphicNode>;
using GraphicDataPtr = QSharedPointer<GraphicData>;
using GraphicGroupPtr = QSharedPointer<GraphicGroup>;
