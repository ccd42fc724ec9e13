#ifndef DUOTEXT_DIFFERENCING_ENGINE_RESET_H_
#define DUOTEXT_DIFFERENCING_ENGINE_RESET_H_

namespace duotext {

// For tests, harnesses and fuzz targets that run the engine more than once
// in one process: gives every global a comparison leaves behind the value
// it has when the program starts, so that one run cannot reach the next.
// That is:
//   - both inputs closed and unbound, their read buffers back at
//     kDefaultInputBufferBytes;
//   - both line buffers empty (cursors, heads, tails, line numbers), their
//     text rings given back, freeNodes empty, no equal line kept;
//   - no report writer installed;
//   - the search index forgotten (ResetMatchSearch), the indexed search
//     and the skipping of equal stretches on, the widest equal-line scan
//     chosen;
//   - every switch and flag of runState at its initial value;
//   - the record heap's slabs given back, no record counted as taken, the
//     default capacity;
//   - the report's buffer empty, its failure cleared, standard output its
//     target, nothing captured.
// Every record and line node taken before is invalid afterwards.
void ResetEngine();

}  // namespace duotext

#endif  // DUOTEXT_DIFFERENCING_ENGINE_RESET_H_
