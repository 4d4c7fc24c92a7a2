// The members board of the credits: the role panel's five rows, shared by the board's set-up and
// the roll-call, which rewrites them after each member.
#pragma once

namespace vsf {

// The two sets of role labels; they differ only in their trailing blanks.
enum class LabelSet { long_set, short_set };

// Dark grey markers at column 24 and the labels from column 25, rows 16 to 20.
void draw_role_labels(LabelSet set);

}  // namespace vsf
