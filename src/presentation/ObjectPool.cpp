// The pool registration presentation reads.
#include "presentation/ObjectPool.h"

namespace presentation {

engine::FirstLiveInstance<ObjectPool> ObjectPool::use;

}  // namespace presentation
