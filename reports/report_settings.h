#ifndef DUOTEXT_REPORTS_REPORT_SETTINGS_H_
#define DUOTEXT_REPORTS_REPORT_SETTINGS_H_

#include <cstdint>
#include <string>

#include "differencing/run_state.h"
#include "reports/input_names.h"
#include "support/characters.h"

namespace duotext {

// What every writer is handed when it is made: the switches of the run
// that concern how a report looks, the colour decision, the time of the
// run and the names a caller gave the inputs. The writers read these and
// nothing of the engine's switches, so that one run's writer depends on
// what it was given alone.
struct ReportSettings {
  // The time of the run, for the headers that show it.
  std::string runStampText;
  // The inputs' names in place of their own, where a caller gave them.
  InputLabels labels;
  // Colour the listed lines, the headings and the marks.
  bool colour = false;
  // Control characters inside listed lines are written in a visible form.
  bool showControls = false;
  // How the lines' bytes make characters on the screen.
  CharacterSet characterSet = CharacterSet::Bytes;
  // The switches of the comparison the reports tell of.
  int16_t matchCriterion = 6;
  int comparedWidth = 140;
  bool stripTrailingBlanks = true;
  // List equal-sized mismatches pair by pair with caret lines.
  bool markDifferences = false;
  // End the summary with the heap statistics.
  bool showHeapUse = false;
  // The context lines of a patch, and the width of a side-by-side view.
  int contextLines = 0;
  int width = 0;
};

// The settings the switches "run" give a writer, the colour among them;
// the run's time, the labels and the sizes of a form left as they start.
ReportSettings ReportSettingsFrom(const RunState& run);

}  // namespace duotext

#endif  // DUOTEXT_REPORTS_REPORT_SETTINGS_H_
