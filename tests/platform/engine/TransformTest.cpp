// Transform maths: world values through parents, reparenting, quaternions.
#include "platform/headless/HeadlessRunner.h"
#include "platform/scene.h"

#include <gtest/gtest.h>

using namespace engine;

namespace {

// Checks each component to within 0.0001, since rotations go through float trigonometry and rarely
// land on exact values. The checks are non-fatal, so one failure still reports the other
// components.
void ExpectNear(Vector3 a, Vector3 b) {
    EXPECT_NEAR(a.x, b.x, 1e-4f);
    EXPECT_NEAR(a.y, b.y, 1e-4f);
    EXPECT_NEAR(a.z, b.z, 1e-4f);
}

TEST(TransformTest, WorldPositionGoesThroughParentRotationAndScale) {
    Engine engine;
    Transform* parent = engine.CreateObject("p")->transform();
    parent->SetLocalPosition({10, 0, 0});
    parent->SetLocalRotation(Quaternion::Euler(0, 0, 90));
    parent->SetLocalScale({2, 2, 1});
    Transform* child = engine.CreateObject("c", parent)->transform();
    child->SetLocalPosition({1, 0, 0});
    // Scale applies first, then rotation, then translation: (1,0,0) doubles to (2,0,0), turns 90
    // degrees to (0,2,0) and moves to (10,2,0).
    ExpectNear(child->position(), {10, 2, 0});
    ExpectNear(child->lossyScale(), {2, 2, 1});

    // Setting the world position keeps the parent.
    child->SetPosition({10, 4, 0});
    EXPECT_EQ(child->parent(), parent);
    // The same steps undone in reverse: (10,4,0) less the parent position is (0,4,0), turned back
    // it is (4,0,0), and halved it is (2,0,0).
    ExpectNear(child->localPosition(), {2, 0, 0});
    ExpectNear(parent->InverseTransformPoint(parent->TransformPoint({3, -1, 5})), {3, -1, 5});
}

TEST(TransformTest, ReparentingKeepsWorldValuesUnlessAskedNotTo) {
    Engine engine;
    Transform* a = engine.CreateObject("a")->transform();
    a->SetLocalPosition({5, 5, 0});
    Transform* b = engine.CreateObject("b")->transform();
    b->SetLocalPosition({1, 2, 0});
    b->SetParent(a);
    ExpectNear(b->position(), {1, 2, 0});
    // The local position is recomputed so the world one stays put: 1 - 5 = -4 and 2 - 5 = -3.
    ExpectNear(b->localPosition(), {-4, -3, 0});
    // With false the local values are kept instead, so (-4,-3,0) becomes the world position once
    // there is no parent.
    b->SetParent(nullptr, false);
    ExpectNear(b->position(), {-4, -3, 0});
    a->SetParent(b);
    b->SetParent(a);  // would be a cycle: refused
    EXPECT_EQ(b->parent(), nullptr);
    EXPECT_EQ(a->parent(), b);
    EXPECT_EQ(b->Find("a"), a);
}

TEST(TransformTest, ReparentingUnderAnInactiveParentDeactivates) {
    Engine engine;
    GameObject* off = engine.CreateObject("off");
    off->SetActive(false);
    GameObject* o = engine.CreateObject("o");
    EXPECT_TRUE(o->activeInHierarchy());
    o->transform()->SetParent(off->transform());
    // The object's own flag is untouched; only the state combined with its ancestors changes.
    EXPECT_TRUE(o->activeSelf());
    EXPECT_FALSE(o->activeInHierarchy());
}

TEST(QuaternionTest, EulerRoundTripAndSlerp) {
    const Vector3 angles[] = {{0, 0, 90}, {30, 0, 0}, {0, 45, 0}, {10, 20, 30}};
    for (Vector3 e : angles) {
        Quaternion q = Quaternion::Euler(e);
        // Different angle triples can describe one rotation, so comparing angles directly works
        // only for inputs that eulerAngles gives back in the same form.
        ExpectNear(q.eulerAngles(), e);
    }
    ExpectNear(Quaternion::Euler(0, 0, 90) * Vector3{1, 0, 0}, {0, 1, 0});
    Quaternion a = Quaternion::Euler(0, 0, 0), b = Quaternion::Euler(0, 0, 90);
    EXPECT_NEAR(Quaternion::Slerp(a, b, 0.5f).eulerAngles().z, 45.0f, 1e-3f);
    EXPECT_NEAR(Quaternion::Slerp(a, b, 2.0f).eulerAngles().z, 90.0f, 1e-3f) << "t is clamped";
    EXPECT_NEAR(Quaternion::Angle(a, b), 90.0f, 1e-3f);
}

}  // namespace
