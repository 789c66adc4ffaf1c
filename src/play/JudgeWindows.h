// The judge's reach, in ms: how early and late a press engages a note and the step of a hold,
// read by the judge and shown by the hit-error meter. The grade windows are in play/Grades.h.
#pragma once

namespace play::JudgeWindows {

// How early a press may come before a note's start, how late after it (and how long after a
// hold's end it is still judged), and the length of one scoring step of a hold.
inline constexpr float deltaBefor = 300;
inline constexpr float delta = 300;
inline constexpr float step = 300;

}  // namespace play::JudgeWindows
