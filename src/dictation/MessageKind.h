#pragma once

namespace murvel {

// The kind of an overlay message: it picks the overlay's look and how long the message stays.
enum class MessageKind { info, success, cancelled, problem, copied };

} // namespace murvel
