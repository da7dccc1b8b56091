-- Moderation: soft deletion of events and posts (kept for a restore period, then purged), event
-- review, the audit log of administrative actions, and platform counters kept by triggers so that
-- the console's figures read a few rows instead of counting whole tables.
ALTER TABLE events ADD COLUMN deleted_at BIGINT;
ALTER TABLE events ADD COLUMN deleted_by BIGINT;
-- NULL: not reviewed yet (a published event then awaits review); 'approved' or 'rejected'.
ALTER TABLE events ADD COLUMN review_state TEXT CHECK (review_state IN ('approved', 'rejected'));
ALTER TABLE events ADD COLUMN reviewed_at BIGINT;
ALTER TABLE posts ADD COLUMN deleted_at BIGINT;
ALTER TABLE posts ADD COLUMN deleted_by BIGINT;

-- The console's lists, newest first, of what is not deleted; the purge reads the deleted ones.
CREATE INDEX events_live_recent ON events (created_at DESC, id DESC) WHERE deleted_at IS NULL;
CREATE INDEX events_deleted ON events (deleted_at) WHERE deleted_at IS NOT NULL;
CREATE INDEX posts_live_recent ON posts (created_at DESC, id DESC) WHERE deleted_at IS NULL;
CREATE INDEX posts_deleted ON posts (deleted_at) WHERE deleted_at IS NOT NULL;
CREATE INDEX users_recent ON users (created_at DESC, id DESC);
-- The last-administrator rule counts the active administrators.
CREATE INDEX users_role_status ON users (role, status);

CREATE TABLE admin_audit (
  id {{id}},
  actor_id BIGINT REFERENCES users (id) ON DELETE SET NULL,
  action TEXT NOT NULL,
  target_type TEXT NOT NULL,
  target_id BIGINT NOT NULL,
  -- The changed fields before and after, as JSON objects.
  before_state TEXT NOT NULL,
  after_state TEXT NOT NULL,
  summary TEXT NOT NULL,
  created_at BIGINT NOT NULL
);
CREATE INDEX admin_audit_recent ON admin_audit (created_at DESC, id DESC);

-- One row per counter and shard; a figure is the sum of its shards. SQLite has one writer, so
-- its triggers use shard 0 only; PostgreSQL spreads concurrent writers over several.
CREATE TABLE platform_counts (
  name TEXT NOT NULL,
  shard INTEGER NOT NULL,
  amount BIGINT NOT NULL DEFAULT 0,
  PRIMARY KEY (name, shard)
);

INSERT INTO platform_counts (name, shard, amount)
  SELECT 'users', 0, COUNT(*) FROM users
  UNION ALL SELECT 'users_active', 0, COUNT(*) FROM users WHERE status = 'active'
  UNION ALL SELECT 'users_blocked', 0, COUNT(*) FROM users WHERE status = 'blocked'
  UNION ALL SELECT 'users_verified', 0, COUNT(*) FROM users WHERE is_verified <> 0
  UNION ALL SELECT 'events', 0, COUNT(*) FROM events
  UNION ALL SELECT 'events_published', 0, COUNT(*) FROM events WHERE status = 'published'
  UNION ALL SELECT 'events_draft', 0, COUNT(*) FROM events WHERE status = 'draft'
  UNION ALL SELECT 'posts', 0, COUNT(*) FROM posts
  UNION ALL SELECT 'rsvps', 0, COUNT(*) FROM attendees;

CREATE TRIGGER users_counts_insert AFTER INSERT ON users BEGIN
  INSERT INTO platform_counts (name, shard, amount) VALUES
    ('users', 0, 1), ('users_active', 0, NEW.status = 'active'), ('users_blocked', 0, NEW.status = 'blocked'),
    ('users_verified', 0, NEW.is_verified <> 0)
  ON CONFLICT (name, shard) DO UPDATE SET amount = amount + excluded.amount;
END;
CREATE TRIGGER users_counts_update AFTER UPDATE OF status, is_verified ON users BEGIN
  INSERT INTO platform_counts (name, shard, amount) VALUES
    ('users_active', 0, (NEW.status = 'active') - (OLD.status = 'active')),
    ('users_blocked', 0, (NEW.status = 'blocked') - (OLD.status = 'blocked')),
    ('users_verified', 0, (NEW.is_verified <> 0) - (OLD.is_verified <> 0))
  ON CONFLICT (name, shard) DO UPDATE SET amount = amount + excluded.amount;
END;
CREATE TRIGGER users_counts_delete AFTER DELETE ON users BEGIN
  INSERT INTO platform_counts (name, shard, amount) VALUES
    ('users', 0, -1), ('users_active', 0, -(OLD.status = 'active')), ('users_blocked', 0, -(OLD.status = 'blocked')),
    ('users_verified', 0, -(OLD.is_verified <> 0))
  ON CONFLICT (name, shard) DO UPDATE SET amount = amount + excluded.amount;
END;

-- Deleted events and posts leave the figures at once and come back when restored.
CREATE TRIGGER events_counts_insert AFTER INSERT ON events BEGIN
  INSERT INTO platform_counts (name, shard, amount) VALUES
    ('events', 0, NEW.deleted_at IS NULL),
    ('events_published', 0, NEW.deleted_at IS NULL AND NEW.status = 'published'),
    ('events_draft', 0, NEW.deleted_at IS NULL AND NEW.status = 'draft')
  ON CONFLICT (name, shard) DO UPDATE SET amount = amount + excluded.amount;
END;
CREATE TRIGGER events_counts_update AFTER UPDATE OF status, deleted_at ON events BEGIN
  INSERT INTO platform_counts (name, shard, amount) VALUES
    ('events', 0, (NEW.deleted_at IS NULL) - (OLD.deleted_at IS NULL)),
    ('events_published', 0,
      (NEW.deleted_at IS NULL AND NEW.status = 'published') - (OLD.deleted_at IS NULL AND OLD.status = 'published')),
    ('events_draft', 0,
      (NEW.deleted_at IS NULL AND NEW.status = 'draft') - (OLD.deleted_at IS NULL AND OLD.status = 'draft'))
  ON CONFLICT (name, shard) DO UPDATE SET amount = amount + excluded.amount;
END;
CREATE TRIGGER events_counts_delete AFTER DELETE ON events BEGIN
  INSERT INTO platform_counts (name, shard, amount) VALUES
    ('events', 0, -(OLD.deleted_at IS NULL)),
    ('events_published', 0, -(OLD.deleted_at IS NULL AND OLD.status = 'published')),
    ('events_draft', 0, -(OLD.deleted_at IS NULL AND OLD.status = 'draft'))
  ON CONFLICT (name, shard) DO UPDATE SET amount = amount + excluded.amount;
END;

CREATE TRIGGER posts_counts_insert AFTER INSERT ON posts BEGIN
  INSERT INTO platform_counts (name, shard, amount) VALUES ('posts', 0, NEW.deleted_at IS NULL)
  ON CONFLICT (name, shard) DO UPDATE SET amount = amount + excluded.amount;
END;
CREATE TRIGGER posts_counts_update AFTER UPDATE OF deleted_at ON posts BEGIN
  INSERT INTO platform_counts (name, shard, amount) VALUES
    ('posts', 0, (NEW.deleted_at IS NULL) - (OLD.deleted_at IS NULL))
  ON CONFLICT (name, shard) DO UPDATE SET amount = amount + excluded.amount;
END;
CREATE TRIGGER posts_counts_delete AFTER DELETE ON posts BEGIN
  INSERT INTO platform_counts (name, shard, amount) VALUES ('posts', 0, -(OLD.deleted_at IS NULL))
  ON CONFLICT (name, shard) DO UPDATE SET amount = amount + excluded.amount;
END;

CREATE TRIGGER attendees_counts_insert AFTER INSERT ON attendees BEGIN
  INSERT INTO platform_counts (name, shard, amount) VALUES ('rsvps', 0, 1)
  ON CONFLICT (name, shard) DO UPDATE SET amount = amount + excluded.amount;
END;
CREATE TRIGGER attendees_counts_delete AFTER DELETE ON attendees BEGIN
  INSERT INTO platform_counts (name, shard, amount) VALUES ('rsvps', 0, -1)
  ON CONFLICT (name, shard) DO UPDATE SET amount = amount + excluded.amount;
END;
