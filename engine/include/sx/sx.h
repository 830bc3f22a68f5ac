#pragma once
// The whole engine interface.

#include <sx/sxbase.h>
#include <sx/sxenums.h>
#include <sx/sxroot.h>
#include <sx/sxgraphics.h>
#include <sx/sxcontent.h>
#include <sx/sxxhtml.h>
#include <sx/sxpdf.h>
#include <sx/sxviewer.h>
