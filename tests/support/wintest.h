// Everything the tests under Wine share, by concern: paths, files and processes; windows and
// their cross-process reads; registry and folder fixtures; pictures of the screen.
#pragma once

#include "support/processes.h"
#include "support/registryfixtures.h"
#include "support/screenshots.h"
#include "support/windowreads.h"
