#pragma once
// What check --site says of the names of a site's devices and lines, which every line of the log
// and every finding is led by: a name holding a character not seen (a bidirectional control
// such as U+202E, which makes a line read in another order, or a zero-width one), a name mixing
// Latin with Greek or Cyrillic letters (a "mеter" with a Cyrillic е), and two names a person
// cannot tell apart: alike but for case, for letters of another script that look the same, or
// for characters not seen. Each is a warning: the site runs, but its logs may mislead.

#include "tools/korva-host/settings/site_file.h"
#include "tools/korva-host/settings_check/check_finding.h"

namespace korvahost {

void checkSiteNames(const SiteFile& site, Findings& findings);

}  // namespace korvahost
