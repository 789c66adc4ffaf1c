// World drawing as game code sees it: sprites, sprite renderers, sorting groups, the camera,
// particle effects, the screen's design size and a scene's request to be drawn less when idle.
#pragma once

#include "platform/render/AssetField.h"
#include "platform/render/Camera.h"
#include "platform/render/IdleDrawing.h"
#include "platform/render/ParticleEffect.h"
#include "platform/render/Rect.h"
#include "platform/render/Screen.h"
#include "platform/render/SortingGroup.h"
#include "platform/render/Sprite.h"
#include "platform/render/SpriteRenderer.h"
#include "platform/render/Texture.h"
