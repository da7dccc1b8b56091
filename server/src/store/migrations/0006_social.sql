-- Posts with their likes, comments and media; follows of people and of venues. Counters live on the
-- rows they count and change in the same transaction as the rows, so totals never count rows.

-- follower_count: people following this user. following_count: people and venues this user follows.
-- last_post_at/last_post_id: the user's newest post (by created_at, then id), so that a feed can pick
-- the few followed authors who posted last before reading any post.
ALTER TABLE users ADD COLUMN follower_count BIGINT NOT NULL DEFAULT 0;
ALTER TABLE users ADD COLUMN following_count BIGINT NOT NULL DEFAULT 0;
ALTER TABLE users ADD COLUMN last_post_at BIGINT;
ALTER TABLE users ADD COLUMN last_post_id BIGINT;
-- The feed reads the newest-post time of every author a reader follows, one key lookup each: from
-- this index alone, without visiting the wide user rows.
CREATE INDEX users_last_post ON users (id, last_post_at);

CREATE TABLE posts (
  id {{id}},
  author_id BIGINT NOT NULL REFERENCES users (id) ON DELETE CASCADE,
  event_id BIGINT REFERENCES events (id) ON DELETE SET NULL,
  text TEXT NOT NULL,
  is_public INTEGER NOT NULL DEFAULT 1,
  like_count BIGINT NOT NULL DEFAULT 0,
  comment_count BIGINT NOT NULL DEFAULT 0,
  created_at BIGINT NOT NULL
);
-- An author's posts newest first (profiles, the following feed).
CREATE INDEX posts_author_recent ON posts (author_id, created_at DESC, id DESC);
-- Everybody's public posts newest first (the candidates of the ranked feed).
CREATE INDEX posts_public_recent ON posts (created_at DESC, id DESC) WHERE is_public = 1;
-- Posts about one event newest first.
CREATE INDEX posts_event_recent ON posts (event_id, created_at DESC, id DESC) WHERE event_id IS NOT NULL;

-- One like per person and post.
CREATE TABLE post_likes (
  post_id BIGINT NOT NULL REFERENCES posts (id) ON DELETE CASCADE,
  user_id BIGINT NOT NULL REFERENCES users (id) ON DELETE CASCADE,
  created_at BIGINT NOT NULL,
  PRIMARY KEY (post_id, user_id)
);
CREATE INDEX post_likes_user ON post_likes (user_id);

CREATE TABLE post_comments (
  id {{id}},
  post_id BIGINT NOT NULL REFERENCES posts (id) ON DELETE CASCADE,
  user_id BIGINT NOT NULL REFERENCES users (id) ON DELETE CASCADE,
  text TEXT NOT NULL,
  created_at BIGINT NOT NULL
);
CREATE INDEX post_comments_post ON post_comments (post_id, created_at, id);
CREATE INDEX post_comments_user ON post_comments (user_id);

-- Pictures and videos of a post in the order shown; upload_id names the upload a picture came from,
-- when it came from one.
CREATE TABLE post_media (
  id {{id}},
  post_id BIGINT NOT NULL REFERENCES posts (id) ON DELETE CASCADE,
  position INTEGER NOT NULL,
  media_type TEXT NOT NULL CHECK (media_type IN ('image', 'video')),
  url TEXT NOT NULL,
  thumbnail_url TEXT,
  upload_id BIGINT,
  UNIQUE (post_id, position)
);

CREATE TABLE follows (
  follower_id BIGINT NOT NULL REFERENCES users (id) ON DELETE CASCADE,
  followee_id BIGINT NOT NULL REFERENCES users (id) ON DELETE CASCADE,
  created_at BIGINT NOT NULL,
  PRIMARY KEY (follower_id, followee_id),
  CHECK (follower_id <> followee_id)
);
-- A user's followers, and the people a user follows, newest follow first.
CREATE INDEX follows_followee_recent ON follows (followee_id, created_at DESC, follower_id DESC);
CREATE INDEX follows_follower_recent ON follows (follower_id, created_at DESC, followee_id DESC);

CREATE TABLE venue_follows (
  user_id BIGINT NOT NULL REFERENCES users (id) ON DELETE CASCADE,
  venue_id BIGINT NOT NULL REFERENCES venues (id) ON DELETE CASCADE,
  created_at BIGINT NOT NULL,
  PRIMARY KEY (user_id, venue_id)
);
CREATE INDEX venue_follows_user_recent ON venue_follows (user_id, created_at DESC, venue_id DESC);
CREATE INDEX venue_follows_venue ON venue_follows (venue_id);
