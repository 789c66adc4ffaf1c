// The judge's timing windows, in ms: read by the judge, and drawn as bands by the hit-error
// meter.
#pragma once

namespace play::JudgeWindows {

// How early a press may come before a note's start, how late after it (and how long after a
// hold's end it is still judged), and the length of one scoring step of a hold.
inline constexpr float deltaBefor = 300;
inline constexpr float delta = 300;
inline constexpr float step = 300;
// Before a note's start and after its end (its start for a tap) within which a scoring step
// grades Sick, and else Good; anything further out within the windows above is Bad.
inline constexpr float sickWindow = 50;
inline constexpr float goodWindow = 100;

}  // namespace play::JudgeWindows
