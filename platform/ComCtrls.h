/*
 * Holds an animation as plain state: which clip, whether it runs and where it stops. No frame is
 * drawn or timed here; the renderer learns of a new clip or running state through Changed.
 */
#pragma once
// The animation control (a small looping picture shown during long work).

#include "platform/Controls.h"

namespace vcl {

enum class TCommonAVI { aviNone, aviFindFolder, aviFindFile, aviFindComputer, aviCopyFiles,
                        aviCopyFile, aviRecycleFile, aviEmptyRecycle, aviDeleteFile };

class TAnimate : public TControl {
 public:
  explicit TAnimate(TComponent* owner);
  TCommonAVI CommonAVI() const { return common_avi_; }
  void SetCommonAVI(TCommonAVI a);
  bool Active() const { return active_; }
  void SetActive(bool v);
  int StopFrame() const { return stop_frame_; }
  // Sends no Changed notification, unlike the other two setters.
  void SetStopFrame(int f) { stop_frame_ = f; }

 private:
  TCommonAVI common_avi_ = TCommonAVI::aviNone;
  bool active_ = false;
  int stop_frame_ = 0;
};

}  // namespace vcl
