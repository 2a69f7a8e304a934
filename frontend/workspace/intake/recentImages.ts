// The recent images: at most five entries, newest first, kept in memory only.

export interface RecentImage {
  /** "img_", the load time in milliseconds, "_" and six random base-36 characters. */
  id: string;
  name: string;
  /** The file's complete content as a data URL (the full-size file, not the fitted image). */
  dataUrl: string;
  /** The thumbnail as a JPEG data URL. */
  thumbUrl: string;
  /** Size of the working image after fitting. */
  width: number;
  height: number;
  loadedAt: number;
}

export const RECENT_IMAGES_LIMIT = 5;

const BASE_36 = "0123456789abcdefghijklmnopqrstuvwxyz";

/** An entry id for a load at `loadedAt`; `random` yields numbers in [0, 1). */
export function recentImageId(loadedAt: number, random: () => number = Math.random): string {
  const suffix = Array.from({ length: 6 }, () => BASE_36[Math.floor(random() * 36)]).join("");
  return `img_${loadedAt}_${suffix}`;
}

/** The name of an entry loaded without one: "image-" and the count of entries before it plus one. */
export function defaultRecentImageName(list: readonly RecentImage[]): string {
  return `image-${list.length + 1}`;
}

/** Puts `entry` first, drops every other entry of the same file and keeps the first five. */
export function withRecentImage(list: readonly RecentImage[], entry: RecentImage): RecentImage[] {
  return [entry, ...list.filter((other) => other.dataUrl !== entry.dataUrl)].slice(0, RECENT_IMAGES_LIMIT);
}

export function withoutRecentImage(list: readonly RecentImage[], id: string): RecentImage[] {
  return list.filter((entry) => entry.id !== id);
}
