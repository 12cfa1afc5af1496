// The key-value store plugin: JSON files in the application data folder.
import { invoke } from './core';

export interface StoreOptions {
  autoSave?: boolean;
  defaults?: Record<string, unknown>;
}

export class Store {
  private constructor(private readonly rid: number) {}

  /** Opens (or reuses) the store file at `path`, relative to the data folder. */
  static async load(path: string, options: StoreOptions = {}): Promise<Store> {
    const rid = await invoke<number>('plugin:store|load', {
      path,
      options: { autoSave: options.autoSave ?? false, defaults: options.defaults ?? {} },
    });
    return new Store(rid);
  }

  get<T>(key: string): Promise<T | undefined> {
    return invoke<[T, boolean]>('plugin:store|get', { rid: this.rid, key }).then(([value, exists]) =>
      exists ? value : undefined,
    );
  }
  set(key: string, value: unknown): Promise<void> {
    return invoke('plugin:store|set', { rid: this.rid, key, value });
  }
  has(key: string): Promise<boolean> {
    return invoke('plugin:store|has', { rid: this.rid, key });
  }
  delete(key: string): Promise<boolean> {
    return invoke('plugin:store|delete', { rid: this.rid, key });
  }
  clear(): Promise<void> {
    return invoke('plugin:store|clear', { rid: this.rid });
  }
  reset(): Promise<void> {
    return invoke('plugin:store|reset', { rid: this.rid });
  }
  keys(): Promise<string[]> {
    return invoke('plugin:store|keys', { rid: this.rid });
  }
  entries<T = unknown>(): Promise<[string, T][]> {
    return invoke('plugin:store|entries', { rid: this.rid });
  }
  length(): Promise<number> {
    return invoke('plugin:store|length', { rid: this.rid });
  }
  save(): Promise<void> {
    return invoke('plugin:store|save', { rid: this.rid });
  }
}
