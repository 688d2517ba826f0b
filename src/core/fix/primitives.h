// The fixer's formatting primitives in one include.
#pragma once

#include "core/fix/conformance.h"
#include "core/fix/fix_values.h"
#include "core/fix/fmt_summary.h"
#include "core/fix/heading_styles.h"
#include "core/fix/margins.h"
#include "core/fix/para_access.h"
#include "core/fix/para_format.h"
#include "core/fix/run_format.h"
