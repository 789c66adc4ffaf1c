// World-space maths and hierarchy edits of transforms.
#include "platform/engine/Transform.h"

#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"

#include <algorithm>

namespace engine {

// Only local position, rotation and scale are stored; world values are worked out at each call by
// walking up parent_, so a change to an ancestor shows in the next read. Points go through the
// affine map from LocalToWorld, while rotation and scale are composed separately. The world
// setters convert their argument into the parent's space. Hierarchy edits must keep parent_ and
// the parent's children_ in step, and the upward walks end only as long as the links form no
// cycle.
Vector3 Transform::Affine::Apply(Vector3 v) const {
    return {m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z + t.x,
            m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z + t.y,
            m[2][0] * v.x + m[2][1] * v.y + m[2][2] * v.z + t.z};
}

// Recurses to the root and multiplies the parent's map in from the left. With an unrotated parent
// at (10, 0, 0) scaled by 2 and a child at local (1, 0, 0), the child's translation comes out as 2
// * 1 + 10 = 12.
Transform::Affine Transform::LocalToWorld() const {
    // This level: translate * rotate * scale.
    Affine local{};
    Vector3 ax = localRotation_ * Vector3{1, 0, 0};
    Vector3 ay = localRotation_ * Vector3{0, 1, 0};
    Vector3 az = localRotation_ * Vector3{0, 0, 1};
    // Each column is where a unit axis lands after rotation, stretched by that axis's scale, so
    // scaling takes effect before rotating.
    const Vector3 cols[3] = {ax * localScale_.x, ay * localScale_.y, az * localScale_.z};
    for (int c = 0; c < 3; ++c) {
        local.m[0][c] = cols[c].x;
        local.m[1][c] = cols[c].y;
        local.m[2][c] = cols[c].z;
    }
    local.t = localPosition_;
    if (!parent_)
        return local;
    Affine p = parent_->LocalToWorld();
    Affine out{};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            out.m[r][c] =
                p.m[r][0] * local.m[0][c] + p.m[r][1] * local.m[1][c] + p.m[r][2] * local.m[2][c];
    out.t = p.Apply(local.t);
    return out;
}

Vector3 Transform::position() const {
    return parent_ ? parent_->TransformPoint(localPosition_) : localPosition_;
}

void Transform::SetPosition(Vector3 world) {
    localPosition_ = parent_ ? parent_->InverseTransformPoint(world) : world;
}

Quaternion Transform::rotation() const {
    return parent_ ? parent_->rotation() * localRotation_ : localRotation_;
}

void Transform::SetRotation(Quaternion world) {
    // World is parent * local, so the parent's inverse goes on the left; normalizing keeps
    // rounding errors from building up over repeated edits.
    localRotation_ = parent_ ? (parent_->rotation().Inverse() * world).Normalized() : world;
}

Vector3 Transform::lossyScale() const {
    return parent_ ? Vector3::Scale(parent_->lossyScale(), localScale_) : localScale_;
}

Vector3 Transform::TransformPoint(Vector3 local) const {
    return LocalToWorld().Apply(local);
}

Vector3 Transform::InverseTransformPoint(Vector3 world) const {
    Affine a = LocalToWorld();
    const auto& m = a.m;
    float det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    if (det == 0.0f)
        return {};  // a zero scale collapses space; nothing maps back
    float inv[3][3];
    // Adjugate over determinant: with scale in the matrix, the transpose would not be its inverse.
    inv[0][0] = (m[1][1] * m[2][2] - m[1][2] * m[2][1]) / det;
    inv[0][1] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) / det;
    inv[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) / det;
    inv[1][0] = (m[1][2] * m[2][0] - m[1][0] * m[2][2]) / det;
    inv[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) / det;
    inv[1][2] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) / det;
    inv[2][0] = (m[1][0] * m[2][1] - m[1][1] * m[2][0]) / det;
    inv[2][1] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) / det;
    inv[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) / det;
    // LocalToWorld adds the translation last, so it has to come off first here.
    Vector3 d = world - a.t;
    return {inv[0][0] * d.x + inv[0][1] * d.y + inv[0][2] * d.z,
            inv[1][0] * d.x + inv[1][1] * d.y + inv[1][2] * d.z,
            inv[2][0] * d.x + inv[2][1] * d.y + inv[2][2] * d.z};
}

void Transform::DetachFromParent() {
    if (!parent_)
        return;
    auto& sib = parent_->children_;
    sib.erase(std::remove(sib.begin(), sib.end(), this), sib.end());
    parent_ = nullptr;
}

void Transform::SetParent(Transform* parent, bool worldPositionStays) {
    if (parent == parent_ || parent == this)
        return;
    if (parent && parent->IsChildOf(this))
        return;  // would make a cycle
    // The activity and the world values are read while the old parent is still linked; after
    // DetachFromParent they would describe another place.
    bool wasActive = gameObject()->activeInHierarchy();
    Vector3 worldPos = position();
    Quaternion worldRot = rotation();
    Vector3 worldScale = lossyScale();
    DetachFromParent();
    parent_ = parent;
    if (parent)
        parent->children_.push_back(this);
    if (worldPositionStays) {
        // parent_ is already the new parent here, so both setters store values relative to it.
        SetPosition(worldPos);
        SetRotation(worldRot);
        Vector3 ps = parent ? parent->lossyScale() : Vector3::one();
        // World scale 6 under a parent scaled by 2 becomes local 3; where the parent's component
        // is 0, the world value is kept instead of dividing by zero.
        auto div = [](float a, float b) { return b != 0.0f ? a / b : a; };
        localScale_ = {div(worldScale.x, ps.x), div(worldScale.y, ps.y), div(worldScale.z, ps.z)};
    }
    gameObject()->engine().ReparentActivity(gameObject(), wasActive);
}

Transform* Transform::root() {
    Transform* t = this;
    while (t->parent_)
        t = t->parent_;
    return t;
}

Transform* Transform::Find(std::string_view path) const {
    const Transform* at = this;
    while (!path.empty()) {
        size_t slash = path.find('/');
        std::string_view part = path.substr(0, slash);
        const Transform* next = nullptr;
        for (Transform* c : at->children_) {
            if (c->gameObject()->name == part) {
                next = c;
                break;
            }
        }
        if (!next)
            return nullptr;
        at = next;
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    }
    // An empty path never leaves this transform and gives null, not the transform itself.
    return at == this ? nullptr : const_cast<Transform*>(at);
}

int Transform::GetSiblingIndex() const {
    if (!parent_)
        return 0;
    auto& sib = parent_->children_;
    return static_cast<int>(std::find(sib.begin(), sib.end(), this) - sib.begin());
}

void Transform::SetSiblingIndex(int index) {
    if (!parent_)
        return;
    auto& sib = parent_->children_;
    sib.erase(std::remove(sib.begin(), sib.end(), this), sib.end());
    // Clamped after the removal: of four siblings three remain, so 3 is the last slot and a huge
    // index means last.
    index = std::clamp(index, 0, static_cast<int>(sib.size()));
    sib.insert(sib.begin() + index, this);
}

void Transform::SetAsLastSibling() {
    SetSiblingIndex(INT32_MAX);
}

// The walk starts at this, so a transform counts as its own child.
bool Transform::IsChildOf(const Transform* ancestor) const {
    for (const Transform* t = this; t; t = t->parent_) {
        if (t == ancestor)
            return true;
    }
    return false;
}

}  // namespace engine
