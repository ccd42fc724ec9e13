/*
 * Copies the switches of a run that shape a report into fresh settings; members not assigned here
 * keep the defaults given where they are declared.
 */
#include "reports/report_settings.h"

namespace duotext {

ReportSettings ReportSettingsFrom(const RunState& run) {
  ReportSettings settings;
  settings.colour = run.colourReport;
  settings.showControls = run.showControls;
  settings.characterSet = run.characterSet;
  settings.matchCriterion = run.matchCriterion;
  settings.comparedWidth = run.comparedWidth;
  settings.stripTrailingBlanks = run.stripTrailingBlanks;
  settings.markDifferences = run.markDifferences;
  settings.showHeapUse = run.showHeapUse;
  return settings;
}

}  // namespace duotext
