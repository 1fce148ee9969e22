/*
 * Sets up and empties the document record; clearing frees each array and dictionary, then runs the
 * initialiser, which also resets the flags.
 */
#include "kwlib/xml/xml_doc.h"

// Overwrites the record without freeing what it holds, so a filled document goes through
// cXmlDoc_Clear.
void cXmlDoc_Init(cXmlDoc* document) {
  *document = cXmlDoc{};
  cArray_Init(&document->nodes, kwlib::xml::kNodeSize, 2048);
  cStrDict_Init(&document->elemNames);
  cStrDict_Init(&document->attrNames);
  cArray_Init(&document->texts, 2, 8192);
  cArray_Init(&document->sources, 2, 256);
  cArray_Init(&document->index, 2, 1);
  cArray_Init(&document->binValues, 1, 2048);
  cArray_Init(&document->block, 1, 4);
}

void cXmlDoc_Clear(cXmlDoc* document) {
  cArray_Free(&document->nodes);
  cStrDict_Free(&document->elemNames);
  cStrDict_Free(&document->attrNames);
  cArray_Free(&document->texts);
  cArray_Free(&document->sources);
  cArray_Free(&document->index);
  cArray_Free(&document->binValues);
  cArray_Free(&document->block);
  cXmlDoc_Init(document);
}
