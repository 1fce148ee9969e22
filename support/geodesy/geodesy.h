#pragma once
// The whole public interface of the geodesy library.

#include "support/geodesy/added_datums.h"
#include "support/geodesy/angle_text.h"
#include "support/geodesy/angles.h"
#include "support/geodesy/datum_lookup.h"
#include "support/geodesy/datum_shift.h"
#include "support/geodesy/datum_table.h"
#include "support/geodesy/ellipsoid.h"
#include "support/geodesy/geo_helpers.h"
#include "support/geodesy/geocentric.h"
#include "support/geodesy/geod_library.h"
#include "support/geodesy/geod_types.h"
#include "support/geodesy/geodesic.h"
#include "support/geodesy/record_list.h"
#include "support/geodesy/rhumb.h"
