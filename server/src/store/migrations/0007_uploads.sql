-- Uploaded pictures, from the one-time upload address to the files kept. The address's token is
-- stored only as its hash. States: 'pending' (address handed out), 'received' (bytes stored, not
-- yet checked), 'checking' (a confirmation is checking them), 'confirmed' (kept files written; an
-- avatar in use, or a post picture waiting for its post), 'attached' (a post picture in use),
-- 'rejected' (the bytes were not an acceptable picture).
CREATE TABLE uploads (
  id {{id}},
  -- What clients name the upload by: random, so that ids say nothing about other uploads.
  file_id TEXT NOT NULL UNIQUE,
  owner_id BIGINT NOT NULL REFERENCES users (id) ON DELETE CASCADE,
  purpose TEXT NOT NULL CHECK (purpose IN ('avatar', 'post')),
  declared_type TEXT NOT NULL,
  token_hash TEXT NOT NULL,
  state TEXT NOT NULL DEFAULT 'pending'
    CHECK (state IN ('pending', 'received', 'checking', 'confirmed', 'attached', 'rejected')),
  refusal TEXT,
  byte_count BIGINT,
  received_key TEXT,
  kept_key TEXT,
  thumbnail_key TEXT,
  kept_type TEXT,
  width INTEGER,
  height INTEGER,
  expires_at BIGINT NOT NULL,
  created_at BIGINT NOT NULL,
  updated_at BIGINT NOT NULL
);
-- Pruning walks unfinished uploads by age; confirmation finds an owner's current avatar.
CREATE INDEX uploads_state_updated ON uploads (state, updated_at);
CREATE INDEX uploads_owner ON uploads (owner_id, purpose, state);
