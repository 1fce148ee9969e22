#pragma once
// The dictionary library: trees of named, typed items and their compiled
// files, the source compiler, open object/attribute dictionaries with their
// lookups, and the value types of attributes.

#include "support/dictionary/dict_compiler.h"
#include "support/dictionary/dict_handle.h"
#include "support/dictionary/dict_keys.h"
#include "support/dictionary/dict_library.h"
#include "support/dictionary/dict_tree.h"
#include "support/dictionary/dict_values.h"
