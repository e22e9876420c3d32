#include "input_file.h"

namespace cards {

bool LineReader::Next(std::string_view* line) {
    if (done_)
        return false;
    const auto end = rest_.find('\n');
    if (end == std::string_view::npos) {
        done_ = true;
        if (rest_.empty())
            return false;  // text ending in LF has no line after it
        *line = rest_;
    } else {
        *line = rest_.substr(0, end);
        rest_.remove_prefix(end + 1);
    }
    if (!line->empty() && line->back() == '\r')
        line->remove_suffix(1);
    ++number_;
    return true;
}

}  // namespace cards
