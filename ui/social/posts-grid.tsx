/** The user's posts as square tiles, three to a row. */
import { Grid3x3 } from "lucide-react";
import type { profileApi } from "../backend/index";

type UserPost = NonNullable<Awaited<ReturnType<typeof profileApi.getUserPosts>>["items"]>[number];

/** The picture a tile shows: the first media item's, else the post's own image. */
function tilePicture(post: UserPost): string | undefined {
  const first = post.media?.[0];
  return first?.url || first?.thumbnailUrl || post.imageUrl || undefined;
}

export function PostsGrid({ posts }: { posts: readonly UserPost[] }) {
  if (posts.length === 0) {
    return (
      <div className="flex flex-col items-center gap-3 py-12 text-slate-400">
        <Grid3x3 size={48} strokeWidth={1} aria-hidden="true" />
        <p className="text-sm">No posts yet</p>
      </div>
    );
  }
  return (
    <ul className="grid grid-cols-3 gap-1">
      {posts.map((post, index) => {
        const picture = tilePicture(post);
        return (
          <li key={post.id ?? `post-${index}`} className="aspect-square overflow-hidden bg-white/[0.04]">
            {picture !== undefined ? (
              <img src={picture} alt={post.text || "Post photo"} className="size-full object-cover" />
            ) : (
              <p className="line-clamp-5 p-2 text-xs text-slate-400">{post.text}</p>
            )}
          </li>
        );
      })}
    </ul>
  );
}
