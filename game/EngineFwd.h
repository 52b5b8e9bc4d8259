#pragma once
// Engine types the game's headers refer to by handle only; the .cpp files include the full headers.

#include "engine/core/GameObject.h"
#include "engine/core/Object.h"
#include "engine/core/Scene.h"

namespace engine {
class Animator;
class ParticleSystem;
class Material;
class Rigidbody;
class Collider;
class VirtualCamera;
class Camera;
class VertexAnimationPlayer;
namespace ui {
class Text;
class Image;
class ProgressBar;
class Button;
class RectTransform;
class Canvas;
class Popup;
}  // namespace ui
}  // namespace engine
