/** The signed-in user's own profile: picture, counts, bio, posts, and the dialogs that hang off it. */
import { useQuery } from "@tanstack/react-query";
import { Grid3x3, Pen, Settings, Share2 } from "lucide-react";
import { useState } from "react";
import type { UserRecord } from "../backend/index";
import { VerifiedBadge } from "../frame/badges";
import { followersQuery, followingQuery, profileQuery } from "../frame/queries";
import { Spinner } from "../frame/spinner";
import { Avatar, fullName, initialOf } from "./avatar";
import { EditProfileDialog } from "./edit-profile-dialog";
import { FollowListDialog } from "./follow-list-dialog";
import type { FollowTab } from "./follow-list-dialog";
import { PostsGrid } from "./posts-grid";
import { SettingsDialog } from "./settings-dialog";
import { shareProfile } from "./share-profile";
import { userPostsQuery } from "./social-queries";

/** The title of a profile: the handle, else the name, else a word that stands in for both. */
export function profileTitle(profile: UserRecord): string {
  if (profile.userName) return `@${profile.userName}`;
  return fullName(profile.firstName, profile.lastName) || "User";
}

function Counter({ value, label, onClick }: { value: number; label: string; onClick?: () => void }) {
  const content = (
    <>
      <span data-value className="block text-lg font-bold text-white tabular-nums">
        {value}
      </span>
      <span className="block text-xs text-slate-400">{label}</span>
    </>
  );
  if (onClick === undefined)
    return (
      <div data-counter={label} className="text-center">
        {content}
      </div>
    );
  return (
    <button
      type="button"
      data-counter={label}
      onClick={onClick}
      className="rounded-lg px-2 text-center hover:bg-white/5"
    >
      {content}
    </button>
  );
}

type OpenDialog = { kind: "follow"; tab: FollowTab } | { kind: "edit" } | { kind: "settings" } | null;

export function ProfileView() {
  const { data: profile, isPending } = useQuery(profileQuery);
  const userId = profile?.id;
  const posts = useQuery(userPostsQuery(userId));
  const followers = useQuery(followersQuery(userId));
  const following = useQuery(followingQuery(userId));
  const [dialog, setDialog] = useState<OpenDialog>(null);

  if (isPending) {
    return (
      <div role="status" aria-label="Loading" className="flex h-full items-center justify-center text-brand">
        <Spinner size={24} />
      </div>
    );
  }
  if (profile === undefined) {
    return <div className="flex h-full items-center justify-center text-sm text-slate-400">Could not load profile</div>;
  }

  const shownPosts = posts.data?.items ?? [];
  const close = () => setDialog(null);
  // A failed or cancelled share leaves the view as it was.
  const share = () => void shareProfile(profile.userName).catch(() => undefined);

  return (
    <div className="mx-auto flex w-full max-w-2xl flex-col gap-5 p-6">
      <header className="flex items-start gap-5">
        <Avatar
          url={profile.avatar?.url}
          initial={initialOf(profile.firstName, "T")}
          className="size-20 text-2xl ring-2 ring-white/10"
        />
        <div className="flex min-w-0 flex-1 flex-col gap-3">
          <h1 className="flex min-w-0 items-center gap-1.5 text-xl font-semibold text-white">
            <span className="truncate">{profileTitle(profile)}</span>
            {profile.isVerified === true && <VerifiedBadge size={20} />}
          </h1>
          <div className="flex gap-4">
            <Counter value={shownPosts.length} label="Posts" />
            <Counter
              value={followers.data?.totalFollowers ?? 0}
              label="Followers"
              onClick={() => setDialog({ kind: "follow", tab: "followers" })}
            />
            <Counter
              value={following.data?.totalFollowing ?? 0}
              label="Following"
              onClick={() => setDialog({ kind: "follow", tab: "following" })}
            />
          </div>
        </div>
        <button
          type="button"
          aria-label="Settings"
          onClick={() => setDialog({ kind: "settings" })}
          className="flex size-9 shrink-0 items-center justify-center rounded-lg text-slate-400 hover:bg-white/5 hover:text-white"
        >
          <Settings size={18} aria-hidden="true" />
        </button>
      </header>
      {(profile.firstName || profile.bio) && (
        <div className="flex flex-col gap-1">
          {profile.firstName && (
            <p className="text-sm font-bold text-white">{fullName(profile.firstName, profile.lastName)}</p>
          )}
          {profile.bio && <p className="text-sm whitespace-pre-wrap text-slate-300">{profile.bio}</p>}
        </div>
      )}
      <div className="grid grid-cols-2 gap-3">
        <button
          type="button"
          onClick={() => setDialog({ kind: "edit" })}
          className="flex h-9 items-center justify-center gap-2 rounded-lg bg-white/10 text-sm font-medium text-white hover:bg-white/15"
        >
          <Pen size={14} aria-hidden="true" />
          Edit Profile
        </button>
        <button
          type="button"
          onClick={share}
          className="flex h-9 items-center justify-center gap-2 rounded-lg bg-white/10 text-sm font-medium text-white hover:bg-white/15"
        >
          <Share2 size={14} aria-hidden="true" />
          Share Profile
        </button>
      </div>
      <section aria-labelledby="profile-posts" className="flex flex-col gap-3">
        <h2
          id="profile-posts"
          className="flex items-center gap-2 border-b border-white/10 pb-2 text-sm font-medium text-white"
        >
          <Grid3x3 size={15} aria-hidden="true" />
          Posts
        </h2>
        <PostsGrid posts={shownPosts} />
      </section>
      {dialog?.kind === "follow" && userId !== undefined && (
        <FollowListDialog userId={userId} initialTab={dialog.tab} onClose={close} />
      )}
      {dialog?.kind === "edit" && <EditProfileDialog profile={profile} onClose={close} />}
      {dialog?.kind === "settings" && <SettingsDialog profile={profile} onClose={close} />}
    </div>
  );
}
