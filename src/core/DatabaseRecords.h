#pragma once

namespace DorvexMobile {

// Told when creating a database dropped the stored login data ("Login.XML"): the front end
// empties its department and status lists and rebuilds the tree, under the tree's lock.
class DatabaseResetListener {
public:
    virtual ~DatabaseResetListener() = default;
    virtual void OnLoginDataDropped() = 0;
};

// What the list loader does after EnsureDatabase.
enum class EnsureOutcome {
    Ready,    // the connection is open: query
    Stopped,  // nothing to load, nothing more to say (declined, created, or settings opened)
    Failed,   // the database could not be opened and that was reported
};

}  // namespace DorvexMobile
