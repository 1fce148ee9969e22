#pragma once
// SheetView: what a chart view of a workspace document offers the document.
// The widget views derive from it; the document finds its chart views among
// its views by this type, so document logic names no widget class and tests
// drive documents through views of their own.

#include "platform/ui/doc_view.h"

class SheetView : public platform::ui::View {};
