-- The people who run an event with its owner. Each event's team is set up on first use with the
-- default roles and the owner as a member; event_teams records that it was, so that a deleted
-- default role does not come back.
CREATE TABLE event_teams (
  event_id BIGINT PRIMARY KEY REFERENCES events (id) ON DELETE CASCADE,
  created_at BIGINT NOT NULL
);

-- permissions: one bit per capability the role allows. for_owner marks the role the owner holds,
-- which nobody else may be given.
CREATE TABLE event_roles (
  id {{id}},
  event_id BIGINT NOT NULL REFERENCES events (id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  permissions BIGINT NOT NULL,
  is_default INTEGER NOT NULL DEFAULT 0,
  for_owner INTEGER NOT NULL DEFAULT 0,
  created_at BIGINT NOT NULL
);
-- Role names are unique per event without regard to case.
CREATE UNIQUE INDEX event_roles_name_key ON event_roles (event_id, lower(name));

-- A role with members cannot go (no cascade): its members would lose their access silently.
CREATE TABLE event_members (
  id {{id}},
  event_id BIGINT NOT NULL REFERENCES events (id) ON DELETE CASCADE,
  user_id BIGINT NOT NULL REFERENCES users (id) ON DELETE CASCADE,
  role_id BIGINT NOT NULL REFERENCES event_roles (id),
  is_owner INTEGER NOT NULL DEFAULT 0,
  created_at BIGINT NOT NULL,
  UNIQUE (event_id, user_id)
);
CREATE INDEX event_members_user ON event_members (user_id);
CREATE INDEX event_members_role ON event_members (role_id);

-- role_name keeps what the invitee was offered; role_id is cleared if the role goes meanwhile,
-- and such an invitation can no longer be accepted.
CREATE TABLE event_invitations (
  id {{id}},
  event_id BIGINT NOT NULL REFERENCES events (id) ON DELETE CASCADE,
  invitee_user_id BIGINT NOT NULL REFERENCES users (id) ON DELETE CASCADE,
  role_id BIGINT REFERENCES event_roles (id) ON DELETE SET NULL,
  role_name TEXT NOT NULL,
  invited_by BIGINT NOT NULL,
  status TEXT NOT NULL CHECK (status IN ('pending', 'accepted', 'declined', 'cancelled')),
  created_at BIGINT NOT NULL,
  answered_at BIGINT
);
-- At most one open invitation per person and event.
CREATE UNIQUE INDEX event_invitations_pending_key ON event_invitations (event_id, invitee_user_id)
  WHERE status = 'pending';
CREATE INDEX event_invitations_event ON event_invitations (event_id, created_at DESC, id DESC);
CREATE INDEX event_invitations_invitee ON event_invitations (invitee_user_id, status);
CREATE INDEX event_invitations_role ON event_invitations (role_id);
