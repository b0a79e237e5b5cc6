#include "led.h"

namespace {

class Led {
 public:
  void toggle() {
    on_ = !on_;
    ++toggles_;
  }
  int toggles() const { return toggles_; }

 private:
  bool on_ = false;
  int toggles_ = 0;
};

Led status_led;

}  // namespace

extern "C" void led_toggle(void) {
  status_led.toggle();
}

extern "C" int led_toggles(void) {
  return status_led.toggles();
}
