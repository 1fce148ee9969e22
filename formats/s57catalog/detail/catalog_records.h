#pragma once
// The record readers behind S57Cat_Read and S57Cat_ReadDx90, over a file
// already open (the fuzz targets feed them memory blocks).

#include "formats/iso8211/iso8211.h"
#include "formats/s57catalog/s57_catalog.h"

namespace s57catalog::detail {

// Reads every CATD record of an edition 3 catalogue into catalog.files;
// false (after reporting code 73, or silently for a record that is not a
// catalogue record) when the catalogue is broken.
bool readEdition3Records(Iso8211File& file, S57Catalog& catalog);
// Reads the entries of a DX90 catalogue ("CT..." file) into catalog.dx90;
// false with the code pending when it is broken.
bool readDx90Records(Iso8211File& file, S57Catalog& catalog);

}  // namespace s57catalog::detail
