-- Conversations, their members and their messages. The list of a member's conversations and the
-- newest page of a conversation are read from indexes alone: every figure the list shows (last
-- message, its preview, the member's unread count and pin) is kept on the rows it describes.

-- type: 'direct' (two people), 'group', or 'system' (the concierge conversation of one person).
-- direct_key: 'smaller-id:larger-id' of a direct pair, so two people share one direct conversation.
-- system_owner_id: the person a concierge conversation belongs to, one each.
CREATE TABLE conversations (
  id {{id}},
  type TEXT NOT NULL CHECK (type IN ('direct', 'group', 'system')),
  name TEXT,
  image_url TEXT,
  created_by BIGINT REFERENCES users (id) ON DELETE SET NULL,
  direct_key TEXT UNIQUE,
  system_owner_id BIGINT UNIQUE REFERENCES users (id) ON DELETE CASCADE,
  last_message_id BIGINT,
  last_message_at BIGINT,
  last_message_preview TEXT,
  created_at BIGINT NOT NULL
);

-- left_at: set when the member left; the row stays so their messages keep a sender.
-- last_read_message_id and unread_count move together under the conversation's row lock.
CREATE TABLE conversation_members (
  conversation_id BIGINT NOT NULL REFERENCES conversations (id) ON DELETE CASCADE,
  user_id BIGINT NOT NULL REFERENCES users (id) ON DELETE CASCADE,
  joined_at BIGINT NOT NULL,
  left_at BIGINT,
  is_pinned INTEGER NOT NULL DEFAULT 0,
  unread_count BIGINT NOT NULL DEFAULT 0 CHECK (unread_count >= 0),
  last_read_message_id BIGINT,
  PRIMARY KEY (conversation_id, user_id)
);
CREATE INDEX conversation_members_user ON conversation_members (user_id, left_at, conversation_id);

-- sender_id is NULL for what the concierge writes. deleted_at: the text is wiped and the row stays,
-- so pages keep their places.
CREATE TABLE messages (
  id {{id}},
  conversation_id BIGINT NOT NULL REFERENCES conversations (id) ON DELETE CASCADE,
  sender_id BIGINT REFERENCES users (id) ON DELETE SET NULL,
  type TEXT NOT NULL CHECK (type IN ('text', 'image', 'voice', 'system')),
  text TEXT,
  media_url TEXT,
  media_duration_ms BIGINT,
  created_at BIGINT NOT NULL,
  deleted_at BIGINT
);
CREATE INDEX messages_conversation_recent ON messages (conversation_id, created_at DESC, id DESC);
CREATE INDEX messages_sender ON messages (sender_id);
