// The answers of a question about one item of a file operation. The file
// operations engine remembers them per kind of question.
#pragma once

class ConfirmForm {
  public:
    static constexpr int YES = 0;         // proceed with this item
    static constexpr int NO = 1;          // skip this item (also a question closed without an answer)
    static constexpr int YES_TO_ALL = 2;  // proceed, and with every later item of this kind
    static constexpr int NO_TO_ALL = 3;   // skip, and every later item of this kind
    static constexpr int CANCEL = 4;      // stop the whole operation
};
