// Joins the areas at start-up: the one place that fills the process-wide hooks the lower layers
// leave open. The root calls it when it is made; a hook a test has filled already is kept.
#pragma once

namespace qv {

void wireApplication();

} // namespace qv
