#pragma once
// The whole engine interface.

#include <sx/sxbase.h>
#include <sx/sxenums.h>
#include <sx/sxroot.h>
