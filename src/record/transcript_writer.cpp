// Writing the narration one line per sentence.
#include "record/transcript_writer.h"

void TranscriptWriter::Narrated(std::string_view text, Urgency /*urgency*/) {
  // A sentence never holds a line break, but a line is a sentence whatever comes.
  for (const char c : text) out_.put(c == '\n' || c == '\r' ? ' ' : c);
  out_.put('\n');
  out_.flush();
}
