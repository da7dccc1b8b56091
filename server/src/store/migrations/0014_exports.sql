-- One-time download addresses for exports. The page asks for an export with its bearer token and
-- gets an address it can hand to a plain download (the shell's or the browser's), which cannot
-- carry that token. The address's token is stored only as its hash; the first download uses it.
CREATE TABLE export_tickets (
  id {{id}},
  ticket_id TEXT NOT NULL UNIQUE,
  user_id BIGINT NOT NULL REFERENCES users (id) ON DELETE CASCADE,
  kind TEXT NOT NULL,
  subject_id BIGINT NOT NULL,
  params TEXT NOT NULL,
  token_hash TEXT NOT NULL,
  expires_at BIGINT NOT NULL,
  used_at BIGINT,
  created_at BIGINT NOT NULL
);
-- Issuing a ticket clears the user's expired ones.
CREATE INDEX export_tickets_user_expiry ON export_tickets (user_id, expires_at);
