#pragma once
// Status codes of the drawing library and the presentation (0 is success).
// Drawing code stores its errors in the drawing context and goes on with
// the next word or item; the last one becomes the result of the paint.

enum DrawStatus : int {
  DRAW_OK = 0,
  DRAW_ERR_NULL = 4001,              // null handle
  DRAW_ERR_TIMEOUT = 4019,           // view lock time-out
  DRAW_ERR_NOT_IN_VIEW = 10000,      // chart not in the view, word kind without drawing routine
  DRAW_ERR_BAD_ARGUMENT = 10002,     // bad argument or missing geometry
  DRAW_ERR_NO_MEMORY = 10004,        // no memory
  DRAW_ERR_NOT_VISIBLE = 10005,      // chart not visible
  DRAW_ERR_UNCLOSED_RING = 10008,    // clipped ring cannot be closed, cycle in a piece list
  DRAW_ERR_NOT_SUPPORTED = 10009,    // not supported
  DRAW_ERR_PROJECTION = 10011,       // projection failure
  DRAW_ERR_PAINT_SETUP = 10012,      // paint heap, context or transform cannot be made
  DRAW_ERR_SEGMENT_TOO_LONG = 10015, // area part over 786431 points
  DRAW_ERR_FONTS_INSTALLED = 10016,  // fonts already installed
  DRAW_ERR_NOT_FOUND = 10017,        // not found
  DRAW_ERR_UNDEFINED_STYLE = 10019,  // undefined symbol object or style selection failed
  DRAW_ERR_GLYPH_BITMAP = 10020,     // glyph bitmap cannot be made
  DRAW_ERR_TEXT_OUTPUT = 10021,      // text output failed
  DRAW_ERR_BAD_ELEMENT = 10022,      // bad element reference
  DRAW_ERR_BAD_LINE_FLAGS = 10023,
  DRAW_ERR_BAD_AREA_FLAGS = 10024,
  DRAW_ERR_NO_EDITION = 10025,       // no S-57 edition chosen
  DRAW_ERR_NO_EXTENT = 10026,        // pattern character without extent
  DRAW_ERR_NO_FOLDER = 10033,        // store folder missing
  DRAW_ERR_NO_TRANSFORM = 10034,     // no transform between projections
  DRAW_ERR_CHART_IN_VIEW = 10035,    // chart already in the view
  DRAW_ERR_TOO_MANY_FEATURES = 10042,
  DRAW_ERR_SELECT_FAILED = 10043,    // a GDI object cannot be selected
  DRAW_ERR_STALE = 10044,            // presentation older than its chart
};

// Messages on the handler chains of charts and views (the chain call's
// argument), and the results a handler gives back.
enum DrawHandlerCode : int {
  DRAW_MESSAGE_DRAW = 1000,            // paint the chart (context: the DrawContext)
  DRAW_MESSAGE_ADDED = 1003,           // the chart joined a view (context: the view)
  DRAW_MESSAGE_REMOVED = 1004,         // the chart left a view or the view closed
  DRAW_MESSAGE_REBUILD = 2000,         // rebuild the presentation (context: the DrawContext)
  DRAW_MESSAGE_REBUILD_WRAPPED = 2001, // what the document sends through the wrapper handler
  DRAW_MESSAGE_2003 = 2003,            // sent by the paper-chart output
  DRAW_MESSAGE_2004 = 2004,
  DRAW_RESULT_SUPPRESS_ALL = 8000,     // a handler before the presentation: draw nothing
  DRAW_HANDLER_JOIN = -1,              // the chain's join and leave notices
  DRAW_HANDLER_LEAVE = -2,
};
